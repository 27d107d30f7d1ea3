# File > Import > Ship model (.mod): the ship as keelwright describes it, one mesh object a
# level of detail, one empty a tagged point.
import json
import math
import os

import bpy

from . import program

# The custom properties that tie the objects to the .mod they came from.
SOURCE = "keelwright_source"  # the .mod's path, on each mesh object
MESH = "keelwright_mesh"  # the mesh's number in the .mod, from 1
RADIUS = "keelwright_radius"  # on the first mesh object, with the header's other values
HEADER_KEYS = ("word8", "float20", "word24", "floats28")
COLOR = "keelwright_color"  # a material's four colour bytes
TYPE = "keelwright_type"
TEXTURE = "keelwright_texture"
UNNAMED = "(unnamed)"  # the empty of a tag without a name, as keelwright's OBJ comments say


def srgb_to_linear(byte):
    c = byte / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def describe(keelwright, path, texture_folders, messages):
    """keelwright's description of the .mod: info --json --geometry."""
    arguments = ["info", "--json", "--geometry"]
    for folder in texture_folders:
        arguments += ["--textures", folder]
    return json.loads(program.run(keelwright, arguments + [path], messages))


def _image(path):
    if not path:
        return None
    try:
        return bpy.data.images.load(path, check_existing=True)
    except RuntimeError:
        return None


def _material(found, facts, messages):
    """A Blender material of a .mod material: its colour, its texture and its glow map where
    they were found."""
    material = bpy.data.materials.new(found["name"])
    material[COLOR] = list(found["color"])
    material[TYPE] = found["type"]
    material[TEXTURE] = found["texture"]
    colour = [srgb_to_linear(b) for b in found["color"][:3]] + [1.0]
    material.diffuse_color = colour
    material.use_nodes = True
    nodes = material.node_tree.nodes
    shader = nodes.get("Principled BSDF")
    if shader is None:
        return material
    shader.inputs["Base Color"].default_value = colour
    texture_file = facts.get("textureFile") if facts else None
    image = _image(texture_file["path"]) if texture_file else None
    if found["textured"] and image is None:
        messages.append(("WARNING", "The texture %s was not found" % found["texture"]))
    if image is not None:
        node = nodes.new("ShaderNodeTexImage")
        node.image = image
        node.location = (-400, 300)
        material.node_tree.links.new(node.outputs["Color"], shader.inputs["Base Color"])
    glow_file = facts.get("selfIlluminationFile") if facts else None
    glow = _image(glow_file["path"]) if glow_file else None
    if glow is not None and "Emission" in shader.inputs:
        node = nodes.new("ShaderNodeTexImage")
        node.image = glow
        node.location = (-400, -50)
        material.node_tree.links.new(node.outputs["Color"], shader.inputs["Emission"])
        if "Emission Strength" in shader.inputs:
            shader.inputs["Emission Strength"].default_value = 1.0
    return material


def _mesh_object(name, mesh_facts, materials, smooth_of, messages):
    mesh = bpy.data.meshes.new(name)
    points = mesh_facts["points"]
    # A Blender polygon has three corners or more, each on a point of its own.
    polygons = [
        p
        for p in mesh_facts["polygons"]
        if len(p["points"]) >= 3 and len(set(p["points"])) == len(p["points"])
    ]
    if len(polygons) != len(mesh_facts["polygons"]):
        messages.append(
            (
                "WARNING",
                "%s: %d polygons with fewer than three corners or a point twice are left out; "
                "an export makes a new model" % (name, len(mesh_facts["polygons"]) - len(polygons)),
            )
        )
    mesh.from_pydata([tuple(p) for p in points], [], [tuple(p["points"]) for p in polygons])
    for material in materials:
        mesh.materials.append(material)
    if polygons:
        # Whole tables at once: a ship may have 65535 polygons.
        mesh.polygons.foreach_set("material_index", [p["material"] - 1 for p in polygons])
        mesh.polygons.foreach_set("use_smooth", [smooth_of[p["material"] - 1] for p in polygons])
        uv = mesh.uv_layers.new(name="UVMap")
        # The .mod's v runs down the image, Blender's up.
        uv.data.foreach_set("uv", [c for p in polygons for u, v in p["uv"] for c in (u, 1.0 - v)])
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    # The mesh's points as they are, the object turned y-up to z-up, as Blender's OBJ and
    # glTF importers stand a ship.
    obj.rotation_euler = (math.pi / 2, 0.0, 0.0)
    return obj


def import_ship(context, path, keelwright, texture_folders, messages):
    """Reads the .mod into the scene; returns the first mesh object."""
    path = os.path.abspath(path)
    described = describe(keelwright, path, texture_folders, messages)
    geometry = described["geometry"]
    facts_of = {m["number"]: m for m in described.get("materials", [])}
    materials = [_material(m, facts_of.get(m["number"]), messages) for m in geometry["materials"]]
    smooth_of = [m["smooth"] for m in geometry["materials"]]
    stem = os.path.splitext(os.path.basename(path))[0]
    collection = context.collection
    objects = []
    for n, mesh_facts in enumerate(geometry["meshes"], start=1):
        obj = _mesh_object("%s_LOD%d" % (stem, n), mesh_facts, materials, smooth_of, messages)
        obj[SOURCE] = path
        obj[MESH] = n
        collection.objects.link(obj)
        objects.append(obj)
    if not objects:
        raise program.KeelwrightError(["%s holds no mesh" % path])
    first = objects[0]
    header = geometry["header"]
    first[RADIUS] = float(header["radius"])
    for key in HEADER_KEYS:
        first["keelwright_" + key] = header[key]
    # The tags' markers, sized to the ship.
    size = max((max(abs(c) for c in p) for p in geometry["meshes"][0]["points"]), default=1.0)
    for tag in geometry["tags"]:
        empty = bpy.data.objects.new(tag["name"] or UNNAMED, None)
        empty.empty_display_type = "PLAIN_AXES"
        empty.empty_display_size = max(size, 1e-3) * 0.08
        empty.parent = first
        empty.location = tag["position"]
        collection.objects.link(empty)
    for obj in objects[1:]:
        obj.hide_set(True)
        obj.hide_render = True
    for obj in context.view_layer.objects:
        obj.select_set(False)
    first.select_set(True)
    context.view_layer.objects.active = first
    return first
