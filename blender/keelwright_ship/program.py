# Finding the keelwright program and running one of its commands.
import os
import platform
import shutil
import subprocess
import sys

# A command that takes longer than this has hung; the largest ship takes well under a second.
TIMEOUT_SECONDS = 300


class KeelwrightError(Exception):
    """A command that failed: its error lines, as the user reads them."""

    def __init__(self, lines):
        super().__init__("\n".join(lines))
        self.lines = lines


def platform_folder():
    """The folder of bin/ that holds the program built for this machine."""
    machine = platform.machine().lower()
    machine = {"amd64": "x86_64", "x64": "x86_64"}.get(machine, machine)
    if sys.platform.startswith("win"):
        return "windows-x64"
    return "%s-%s" % (sys.platform.rstrip("0123456789"), machine)


def program_name():
    return "keelwright.exe" if sys.platform.startswith("win") else "keelwright"


def find_program(chosen=""):
    """The program to run, in this order: the one chosen in the add-on's preferences, the
    KEELWRIGHT environment variable, the one shipped in the add-on for this machine, PATH.
    Returns (path, where it was found), or raises KeelwrightError."""
    if chosen:
        if os.path.isfile(chosen):
            return chosen, "the add-on's preferences"
        raise KeelwrightError(
            ["The keelwright program set in the add-on's preferences is not there: %s" % chosen]
        )
    given = os.environ.get("KEELWRIGHT", "")
    if given:
        if os.path.isfile(given):
            return given, "KEELWRIGHT"
        raise KeelwrightError(["KEELWRIGHT names no file: %s" % given])
    shipped = os.path.join(os.path.dirname(__file__), "bin", platform_folder(), program_name())
    if os.path.isfile(shipped):
        # A zip keeps no execute bit on every system.
        if not sys.platform.startswith("win") and not os.access(shipped, os.X_OK):
            try:
                os.chmod(shipped, 0o755)
            except OSError:
                pass
        return shipped, "the add-on"
    found = shutil.which("keelwright")
    if found:
        return found, "PATH"
    raise KeelwrightError(
        [
            "No keelwright program found: set one in the add-on's preferences or in "
            "KEELWRIGHT, or put keelwright on PATH"
        ]
    )


def _message(line):
    """A line of the program's standard error as (kind, text): kind is ERROR or WARNING, and
    text the line without its label, so that Blender's own "Error:" is not said twice."""
    for label, kind in ((": error: ", "ERROR"), (": warning: ", "WARNING")):
        at = line.find(label)
        if at >= 0:
            where = line[:at]
            text = line[at + len(label):]
            return kind, text if where == "keelwright" else "%s: %s" % (where, text)
    return "INFO", line


def run(program, arguments, messages, folder=None):
    """Runs keelwright with the arguments. Its warnings are added to messages as (kind, text);
    its standard output is returned. A command that fails raises KeelwrightError with its
    error lines."""
    try:
        done = subprocess.run(
            [program] + arguments,
            cwd=folder,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            timeout=TIMEOUT_SECONDS,
        )
    except OSError as error:
        raise KeelwrightError(["Could not run %s: %s" % (program, error)]) from error
    except subprocess.TimeoutExpired as error:
        raise KeelwrightError(
            ["%s took more than %d seconds and was stopped" % (program, TIMEOUT_SECONDS)]
        ) from error
    errors = []
    for line in done.stderr.decode("utf-8", "replace").splitlines():
        if not line.strip():
            continue
        kind, text = _message(line)
        if kind == "ERROR":
            errors.append(text)
        else:
            messages.append((kind, text))
    if done.returncode != 0:
        if not errors:
            errors = ["keelwright %s ended with status %d" % (arguments[0], done.returncode)]
        raise KeelwrightError(errors)
    return done.stdout.decode("utf-8", "replace")
