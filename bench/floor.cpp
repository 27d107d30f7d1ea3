// The best floor of a job: what the least program that reads its inputs and writes its
// outputs would take. Each input is mapped and every byte of it read once; each output is
// built in memory from those bytes, at the size of the job's own output, and given its name
// as the programs give theirs: one write to a temporary name, fsync, rename.
//   kwfloor READS FILE...
// The first READS files are read; each later FILE is written as FILE.best, at FILE's size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool fail(const std::string& what) {
    std::perror(what.c_str());
    return false;
}

// Maps the file and adds up its bytes, eight at a time, as a reader must look at each.
bool readMapped(const char* name, std::vector<unsigned char>& keep, std::uint64_t& sum) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) return fail(name);
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(name);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) return close(fd) == 0;
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return fail(name);
    const auto* bytes = static_cast<const unsigned char*>(map);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        sum += word;
    }
    for (; i < size; ++i)
        sum += bytes[i];
    // The outputs are made of the first input's bytes; a job's first input is its largest.
    if (keep.empty()) keep.assign(bytes, bytes + std::min<std::size_t>(size, 1 << 20));
    munmap(map, size);
    return true;
}

bool writeBest(const std::string& name, const std::vector<unsigned char>& source,
               std::uint64_t sum) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return fail(name);
    std::vector<unsigned char> out(static_cast<std::size_t>(st.st_size));
    for (std::size_t at = 0; at < out.size() && !source.empty(); at += source.size())
        std::memcpy(out.data() + at, source.data(), std::min(source.size(), out.size() - at));
    if (!out.empty()) out[0] = static_cast<unsigned char>(sum);
    const std::string temporary = name + ".best.new", final = name + ".best";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return fail(temporary);
    if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) || fsync(fd) != 0)
        return fail(temporary);
    if (close(fd) != 0 || rename(temporary.c_str(), final.c_str()) != 0) return fail(final);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kwfloor READS FILE...\n");
        return 2;
    }
    const int reads = std::atoi(argv[1]);
    std::vector<unsigned char> source;
    std::uint64_t sum = 0;
    for (int i = 2; i < argc; ++i) {
        if (i - 2 < reads ? !readMapped(argv[i], source, sum) : !writeBest(argv[i], source, sum))
            return 1;
    }
    return 0;
}
