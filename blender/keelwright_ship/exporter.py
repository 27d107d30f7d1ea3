# File > Export > Ship model (.mod): the selected ship, its mesh objects and their child
# empties. A ship whose meshes still have the points and polygons of the .mod it came from
# updates that .mod's points and tags and keeps every other byte; any other is made anew.
import os
import re
import shutil
import struct
import tempfile

import bpy

from . import importer, program

MAX_MESHES = 3  # the game's levels of detail
LEVEL = re.compile(r"_lod([0-9]+)$", re.IGNORECASE)
COPY = re.compile(r"\.[0-9]{3}$")  # Blender's ".001" of a copy


def base_name(name):
    return COPY.sub("", name)


def level_of(name):
    found = LEVEL.search(base_name(name))
    return int(found.group(1)) if found else 0


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def text(value):
    """A coordinate as the shortest decimal that reads back as the same 32-bit float."""
    value = as_float32(value)
    for digits in range(6, 10):
        written = "%.*g" % (digits, value)
        if as_float32(float(written)) == value:
            return "0" if written == "-0" else written
    return repr(value)


# ---- the ship ------------------------------------------------------------------------------


def gather_ship(context, messages=None):
    """The selected ship's mesh objects, the nearest first, and its tags' empties. The meshes
    of one import go together, hidden ones too; an empty stands for a tag where its parent is
    one of the ship's meshes."""
    selected = list(context.selected_objects)
    if not selected and context.active_object is not None:
        selected = [context.active_object]
    meshes = []

    def add(obj):
        if obj.type == "MESH" and obj not in meshes:
            meshes.append(obj)

    picked = []
    for obj in selected:
        target = obj.parent if obj.type == "EMPTY" and obj.parent is not None else obj
        if target.type == "MESH" and target not in picked:
            picked.append(target)
    # A ship that came from a .mod is all of its meshes, hidden ones too, and nothing else
    # selected beside it; a ship made in Blender is the selected meshes.
    sources = [o.get(importer.SOURCE) for o in picked if o.get(importer.SOURCE) is not None]
    if sources:
        for other in context.scene.objects:
            if other.type == "MESH" and other.get(importer.SOURCE) == sources[0]:
                add(other)
        left = [o.name for o in picked if o not in meshes]
        if left and messages is not None:
            messages.append(
                ("WARNING", "Left out, not of the ship from %s: %s" % (sources[0], ", ".join(left)))
            )
    else:
        for obj in picked:
            add(obj)
    if not meshes:
        raise program.KeelwrightError(["Select the ship: its mesh objects, or one of them"])

    def order(obj):
        number = obj.get(importer.MESH)
        level = number if isinstance(number, int) else level_of(obj.name)
        return (level if level > 0 else MAX_MESHES + 1, obj.name)

    meshes.sort(key=order)
    if len(meshes) > MAX_MESHES:
        raise program.KeelwrightError(
            [
                "The selection holds %d meshes (%s); a ship has at most %d, its levels of detail"
                % (len(meshes), ", ".join(o.name for o in meshes), MAX_MESHES)
            ]
        )
    empties = [
        o
        for o in context.scene.objects
        if o.type == "EMPTY" and o.parent is not None and o.parent in meshes
    ]
    empties.sort(key=lambda o: o.name)
    return meshes, empties


def tag_position(empty, first):
    """An empty's place in the first mesh's own coordinates: exact for a child of it whose
    parent inverse is the identity, as the import makes them."""
    if empty.parent == first:
        # matrix_local is worked out from the world matrices, which is not exact.
        return tuple((empty.matrix_parent_inverse @ empty.matrix_basis).translation)
    return tuple(first.matrix_world.inverted() @ empty.matrix_world.translation)


def mesh_data(obj):
    mesh = obj.data
    points = [tuple(v.co) for v in mesh.vertices]
    polygons = [tuple(p.vertices) for p in mesh.polygons]
    return mesh, points, polygons


# ---- updating the .mod it came from ----------------------------------------------------------


def same_float(a, b):
    return as_float32(a) == as_float32(b)


def same_points(points, described):
    return len(points) == len(described) and all(
        all(same_float(a, b) for a, b in zip(p, q)) for p, q in zip(points, described)
    )


def unchanged_surface(obj, described):
    """The polygons' materials and texture coordinates as the import gave them."""
    mesh = obj.data
    uv = mesh.uv_layers.active
    polygons = described["polygons"]
    if (uv is None) != (not polygons):
        return False
    loop = 0
    for polygon, facts in zip(mesh.polygons, polygons):
        if polygon.material_index != facts["material"] - 1:
            return False
        for u, v in facts["uv"]:
            got = uv.data[loop].uv
            if not (same_float(got[0], u) and same_float(got[1], as_float32(1.0 - v))):
                return False
            loop += 1
    return True


def matches(meshes, geometry):
    """Whether the meshes have the .mod's points and polygons: the same counts, the same
    polygons, the same materials and texture coordinates."""
    described = geometry["meshes"]
    if len(meshes) != len(described):
        return False
    for obj, facts in zip(meshes, described):
        _, points, polygons = mesh_data(obj)
        if len(points) != len(facts["points"]):
            return False
        if polygons != [tuple(p["points"]) for p in facts["polygons"]]:
            return False
        if not unchanged_surface(obj, facts):
            return False
    return True


def tag_edits(empties, first, described_tags):
    """The tags command's edits that make the .mod's tags the empties: none when every tag
    is where an empty of its name stands."""
    # A tag without a name cannot be named to the tags command: it stays as it is.
    wanted = [(base_name(e.name), tag_position(e, first)) for e in empties]
    wanted = [(name, place) for name, place in wanted if name != importer.UNNAMED]
    names = [name for name, _ in wanted]
    have = {}
    for tag in described_tags:
        if tag["name"]:
            have.setdefault(tag["name"], []).append(tag["position"])
    edits = []
    for name in have:
        if name not in names:
            edits += ["--remove", name]
    for name, place in wanted:
        old = have.get(name)
        if old and len(old) == 1 and all(same_float(a, b) for a, b in zip(place, old[0])):
            continue
        edits += ["--set", "%s=%s" % (name, ",".join(text(c) for c in place))]
    return edits


def update(keelwright, source, target, meshes, empties, geometry, messages, folder):
    """The .mod at source with the meshes' points and the empties' tags, written to target: a
    copy beside target that replaces it when every command has done its part."""
    first = meshes[0]
    changed = []
    for n, (obj, facts) in enumerate(zip(meshes, geometry["meshes"]), start=1):
        _, points, _ = mesh_data(obj)
        if not same_points(points, facts["points"]):
            changed.append((n, points))
    edits = tag_edits(empties, first, geometry["tags"])
    # The copy that the commands change: a .mod, beside the target so that it replaces the
    # target in one step.
    work = os.path.splitext(target)[0] + ".keelwright-part.mod"
    shutil.copyfile(source, work)
    try:
        if not changed and not edits:
            if os.path.abspath(source) != os.path.abspath(target):
                os.replace(work, target)
            return "unchanged"
        for n, points in changed:
            positions = os.path.join(folder, "mesh%d.obj" % n)
            with open(positions, "w", encoding="utf-8", newline="\n") as out:
                for p in points:
                    out.write("v %s %s %s\n" % tuple(text(c) for c in p))
            # The empties say where the tags are: a moved point leaves its tag to them.
            program.run(
                keelwright,
                ["import", "--mesh", str(n), "--keep-tags", positions, work],
                messages,
            )
        if edits:
            program.run(keelwright, ["tags"] + edits + [work], messages)
        os.replace(work, target)
    finally:
        if os.path.exists(work):
            os.remove(work)
    return "updated"


# ---- a new .mod --------------------------------------------------------------------------------


def _image_path(material):
    """The file of the image on a material's base colour, or None."""
    if material is None or not material.use_nodes or material.node_tree is None:
        return None
    for node in material.node_tree.nodes:
        if node.type == "BSDF_PRINCIPLED":
            links = node.inputs["Base Color"].links
            if links and links[0].from_node.type == "TEX_IMAGE":
                image = links[0].from_node.image
                if image is not None and image.filepath:
                    return bpy.path.abspath(image.filepath, library=image.library)
    return None


def _base_colour(material):
    if material is None:
        return (0.8, 0.8, 0.8)
    if material.use_nodes and material.node_tree is not None:
        for node in material.node_tree.nodes:
            if node.type == "BSDF_PRINCIPLED":
                return tuple(node.inputs["Base Color"].default_value)[:3]
    return tuple(material.diffuse_color)[:3]


def _mtl_name(index, material):
    """A slot's material by its name (Blender's are unique), blanks made _; an empty slot
    by its number."""
    if material is None:
        return "slot%d" % (index + 1)
    return re.sub(r"\s", "_", material.name)


def write_mtl(path, materials):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        for index, material in enumerate(materials):
            out.write("newmtl %s\n" % _mtl_name(index, material))
            colour = material.get(importer.COLOR) if material is not None else None
            if colour is not None and len(colour) == 4:
                out.write("# keelwright color %d %d %d %d\n" % tuple(int(c) for c in colour))
            image = _image_path(material)
            # Kd is linear, as Blender's colours are; a textured material's is white.
            kd = (1.0, 1.0, 1.0) if image else _base_colour(material)
            out.write("Kd %s %s %s\n" % tuple(text(c) for c in kd))
            if image:
                out.write("map_Kd %s\n" % image)
            elif material is not None and material.get(importer.TEXTURE):
                # The texture was not found at the import: its name, as the .mod had it.
                out.write("map_Kd %s\n" % material[importer.TEXTURE])


def write_obj(path, mtl, obj, empties, first):
    """One mesh as an OBJ: its polygons and their points; the first mesh's loose points give
    way to the empties, each a point of its own that its comment names."""
    mesh = obj.data
    used = set()
    for polygon in mesh.polygons:
        used.update(polygon.vertices)
    keep = [v.index for v in mesh.vertices if v.index in used]
    number = {old: new for new, old in enumerate(keep, start=1)}
    uv = mesh.uv_layers.active
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("mtllib %s\n" % os.path.basename(mtl))
        # The levels are the files' order: a name that gives a level (ship_LOD2) is kept out
        # of the file, where create would read it as one.
        out.write("o %s\n" % LEVEL.sub("", re.sub(r"\s", "_", base_name(obj.name))))
        for index in keep:
            out.write("v %s %s %s\n" % tuple(text(c) for c in mesh.vertices[index].co))
        loose = len(keep)
        if obj == first:
            for empty in empties:
                out.write("# point %d: %s\n" % (loose, base_name(empty.name)))
                out.write("v %s %s %s\n" % tuple(text(c) for c in tag_position(empty, first)))
                loose += 1
        if uv is not None:
            for loop in uv.data:
                out.write("vt %s %s\n" % (text(loop.uv[0]), text(loop.uv[1])))
        current = None
        smooth = None
        loop = 1
        for polygon in mesh.polygons:
            if polygon.material_index != current:
                current = polygon.material_index
                material = obj.material_slots[current].material if obj.material_slots else None
                out.write("usemtl %s\n" % _mtl_name(current, material))
            if polygon.use_smooth != smooth:
                smooth = polygon.use_smooth
                out.write("s 1\n" if smooth else "s off\n")
            corners = []
            for vertex in polygon.vertices:
                corners.append("%d/%d" % (number[vertex], loop) if uv else str(number[vertex]))
                loop += 1
            out.write("f %s\n" % " ".join(corners))
        for n in range(len(keep) + 1, loose + 1):
            out.write("l %d %d\n" % (n, n))


def create(keelwright, target, meshes, empties, radius, options, messages, folder):
    first = meshes[0]
    sources = []
    for n, obj in enumerate(meshes, start=1):
        stem = os.path.join(folder, re.sub(r"\W", "_", base_name(obj.name)) or "mesh%d" % n)
        if stem + ".obj" in sources:
            stem += "_%d" % n
        materials = [slot.material for slot in obj.material_slots] or [None]
        write_mtl(stem + ".mtl", materials)
        write_obj(stem + ".obj", stem + ".mtl", obj, empties, first)
        sources.append(stem + ".obj")
    arguments = ["create", "--radius", text(radius), "-o", target]
    if options.get("write_textures"):
        arguments += ["--write-textures", "--texture-format", options.get("texture_format", "bmp")]
    # Run in the folder of the sources, so that create's messages name them as the meshes'
    # names, not by a temporary folder's path.
    names = [os.path.basename(source) for source in sources]
    program.run(keelwright, arguments + names, messages, folder=folder)
    return "created"


def export_ship(context, target, keelwright, radius, options, messages):
    """Writes the selected ship to target; says how: unchanged, updated or created."""
    target = os.path.abspath(target)
    meshes, empties = gather_ship(context, messages)
    first = meshes[0]
    source = first.get(importer.SOURCE)
    with tempfile.TemporaryDirectory(prefix="keelwright-") as folder:
        if source and os.path.isfile(source):
            geometry = importer.describe(keelwright, source, [], [])["geometry"]
            # A radius other than the .mod's asks for a new header, which create writes.
            keeps_radius = radius is None or same_float(radius, geometry["header"]["radius"])
            if keeps_radius and matches(meshes, geometry):
                return update(
                    keelwright, source, target, meshes, empties, geometry, messages, folder
                )
        if radius is None:
            stored = first.get(importer.RADIUS)
            if stored is None:
                raise program.KeelwrightError(
                    ["The ship has no radius: give one (0 to 100) in the export options"]
                )
            radius = float(stored)
        return create(keelwright, target, meshes, empties, radius, options, messages, folder)
