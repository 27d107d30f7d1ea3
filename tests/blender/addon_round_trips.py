# The add-on as a modder meets it: installed from its zip, its operators called as File >
# Import and File > Export call them, in the factory scene (its default cube stays beside
# the ship, unselected).
#   blender -b --factory-startup --python addon_round_trips.py -- ADDON.zip SHIP.mod \
#       GEOMETRY.json SHIP1.obj DAMAGED.mod MESSAGE OUT_DIR
# GEOMETRY.json is keelwright's info --json --geometry of SHIP.mod, SHIP1.obj its first mesh
# as keelwright's OBJ export writes it, MESSAGE what the import of DAMAGED.mod must say. The
# script writes OUT_DIR/same.mod (exported unedited), moved.mod (two points of the first mesh
# and the empty b1 moved, as moves.json says), fin.mod (a fin and HardPoint3 added) and
# dart.mod (a ship made in Blender, radius 30).
import json
import os
import struct
import sys

import bpy
import bmesh

args = sys.argv[sys.argv.index("--") + 1:]
addon, ship, geometry_file, ship_obj, damaged, message, out = args
with open(geometry_file, encoding="utf-8") as f:
    geometry = json.load(f)["geometry"]


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def same(a, b):
    return len(a) == len(b) and all(f32(x) == f32(y) for x, y in zip(a, b))


# ---- installed from the zip, on the File menus
bpy.ops.preferences.addon_install(filepath=addon)
bpy.ops.preferences.addon_enable(module="keelwright_ship")
for menu in (bpy.types.TOPBAR_MT_file_import, bpy.types.TOPBAR_MT_file_export):
    entries = [f for f in menu.draw._draw_funcs if f.__module__.startswith("keelwright_ship")]
    assert len(entries) == 1, "%s has %d entries of the add-on" % (menu.__name__, len(entries))
assert "Cube" in bpy.data.objects, "the factory scene's cube stands beside the ship"

# ---- a damaged model: the operator fails with keelwright's message, said once
try:
    bpy.ops.import_scene.keelwright_mod(filepath=damaged)
    raise AssertionError("the damaged model was imported")
except RuntimeError as error:
    said = str(error)
    assert message in said, "the failure says %r, not %r" % (said, message)
    assert "Error: Error" not in said and ": error:" not in said, "doubled: %r" % said

# ---- the import: each mesh an object, each tag an empty
assert bpy.ops.import_scene.keelwright_mod(filepath=ship) == {"FINISHED"}
meshes = [bpy.data.objects["ship_LOD%d" % n] for n in range(1, len(geometry["meshes"]) + 1)]
first = meshes[0]
for n, (obj, facts) in enumerate(zip(meshes, geometry["meshes"]), start=1):
    mesh = obj.data
    assert obj.hide_get() == (n > 1), "ship_LOD%d hidden: %s" % (n, obj.hide_get())
    assert obj["keelwright_mesh"] == n
    assert obj["keelwright_source"] == os.path.abspath(ship)
    assert len(mesh.vertices) == len(facts["points"]), "one vertex a point"
    for v, p in zip(mesh.vertices, facts["points"]):
        assert same(v.co, p), "vertex %d at %s, not %s" % (v.index, tuple(v.co), p)
    assert [list(p.vertices) for p in mesh.polygons] == [p["points"] for p in facts["polygons"]]
    uv = mesh.uv_layers["UVMap"]
    loop = 0
    for polygon, p in zip(mesh.polygons, facts["polygons"]):
        assert polygon.material_index == p["material"] - 1
        smooth = geometry["materials"][p["material"] - 1]["smooth"]
        assert polygon.use_smooth == smooth, "polygon %d smooth" % polygon.index
        for u, v in p["uv"]:
            assert same(uv.data[loop].uv, (u, 1.0 - v)), "uv of loop %d" % loop
            loop += 1
assert [m.name for m in first.data.materials] == [m["name"] for m in geometry["materials"]]
for material, facts in zip(first.data.materials, geometry["materials"]):
    assert list(material["keelwright_color"]) == facts["color"]
    shader = material.node_tree.nodes["Principled BSDF"]
    colour = shader.inputs["Base Color"].default_value
    for c, byte in zip(tuple(colour)[:3], facts["color"][:3]):
        linear = byte / 255 / 12.92 if byte <= 10 else ((byte / 255 + 0.055) / 1.055) ** 2.4
        assert abs(c - linear) < 1e-6, "%s colour %s" % (material.name, tuple(colour))
hull = first.data.materials[0].node_tree.nodes["Principled BSDF"].inputs["Base Color"]
assert hull.links and hull.links[0].from_node.image is not None, "hull.bmp is on the hull"
image = hull.links[0].from_node.image
assert tuple(image.size) == (3, 2), "the hull's image is %s" % tuple(image.size)
assert first["keelwright_radius"] == geometry["header"]["radius"]
for key in ("word8", "float20", "word24"):
    assert first["keelwright_" + key] == geometry["header"][key], key
empties = {o.name: o for o in bpy.data.objects if o.type == "EMPTY"}
assert sorted(empties) == sorted(t["name"] for t in geometry["tags"]), sorted(empties)
for tag in geometry["tags"]:
    empty = empties[tag["name"]]
    assert empty.parent == first
    assert same(empty.location, tag["position"]), "%s at %s" % (tag["name"], empty.location)

# The ship stands as Blender's OBJ importer stands keelwright's OBJ of it.
bpy.ops.wm.obj_import(filepath=ship_obj)
from_obj = bpy.context.selected_objects[0]
assert from_obj.type == "MESH"
for a, b in zip(from_obj.matrix_world, first.matrix_world):
    assert all(abs(x - y) < 1e-6 for x, y in zip(a, b)), "%s against %s" % (
        from_obj.matrix_world,
        first.matrix_world,
    )
for v, w in zip(from_obj.data.vertices, first.data.vertices):
    assert same(v.co, w.co), "vertex %d" % v.index
bpy.data.objects.remove(from_obj)


def export(name, *also):
    for obj in bpy.context.view_layer.objects:
        obj.select_set(False)
    for obj in (first,) + also:
        obj.select_set(True)
    bpy.context.view_layer.objects.active = first
    path = os.path.join(out, name)
    assert bpy.ops.export_scene.keelwright_mod(filepath=path) == {"FINISHED"}, name


# ---- nothing changed: the same bytes, though the cube was selected with the ship
export("same.mod", bpy.data.objects["Cube"])

# ---- two points and one empty moved: the model updated in place
moves = {0: (-1.25, -0.5, 4.25), 1: (1.25, -0.625, 4.0)}
for index, place in moves.items():
    first.data.vertices[index].co = place
empties["b1"].location = (1.5, 0.25, -2.0)
export("moved.mod")
with open(os.path.join(out, "moves.json"), "w", encoding="utf-8") as f:
    json.dump({"points": {str(k): v for k, v in moves.items()}, "b1": [1.5, 0.25, -2.0]}, f)

# ---- a fin and a new hardpoint: a new model
bm = bmesh.new()
bm.from_mesh(first.data)
bm.verts.ensure_lookup_table()
stern = (bm.verts[7], bm.verts[6])
tip = bm.verts.new((0.0, 1.5, -3.0))
bm.faces.new(stern + (tip,))
bm.to_mesh(first.data)
bm.free()
hardpoint = bpy.data.objects.new("HardPoint3", None)
hardpoint.parent = first
hardpoint.location = (0.0, 1.5, -3.0)
bpy.context.collection.objects.link(hardpoint)
export("fin.mod")

# ---- nothing selected: nothing written
for obj in bpy.context.view_layer.objects:
    obj.select_set(False)
bpy.context.view_layer.objects.active = None
try:
    bpy.ops.export_scene.keelwright_mod(filepath=os.path.join(out, "none.mod"))
    raise AssertionError("an export without a ship")
except RuntimeError as error:
    assert "Select the ship" in str(error), str(error)
assert not os.path.exists(os.path.join(out, "none.mod"))
# ---- a ship made in Blender: the radius asked for, then given
mesh = bpy.data.meshes.new("dart")
corners = [(0, 1, 3), (1, 2, 3), (2, 0, 3), (0, 2, 1)]
mesh.from_pydata([(0, 2, 0), (1, -1, 0), (-1, -1, 0), (0, 0, 1)], [], corners)
dart = bpy.data.objects.new("dart", mesh)
bpy.context.collection.objects.link(dart)
for obj in bpy.context.view_layer.objects:
    obj.select_set(False)
dart.select_set(True)
bpy.context.view_layer.objects.active = dart
built = os.path.join(out, "dart.mod")
try:
    bpy.ops.export_scene.keelwright_mod(filepath=built)
    raise AssertionError("a ship without a radius was exported")
except RuntimeError as error:
    assert "no radius" in str(error), str(error)
assert not os.path.exists(built)
assert bpy.ops.export_scene.keelwright_mod(filepath=built, radius=30.0) == {"FINISHED"}
print("addon_round_trips: every check held")
