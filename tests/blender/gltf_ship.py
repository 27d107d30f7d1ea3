# Three things a modder does with glTF in Blender, in one Blender start:
#   blender -b --factory-startup --python gltf_ship.py -- EXPORTED.glb COLOURED.gltf
# 1. Imports EXPORTED.glb (keelwright's export of a tagged, convex ship) and COLOURED.gltf (an
#    export with untextured materials) and writes imported.json: for each, the empties with
#    their positions, the untextured materials' colours, the UV layers and the faces that point
#    inward (in glTF's axes: Blender's importer turns y-up to z-up).
# 2. Builds a ship by script (two materials, one with an image texture, smooth and flat faces,
#    UVs, three empties named as tags and one named otherwise) and exports it with the default
#    glTF options as built.glb.
# 3. Imports EXPORTED.glb again, reshapes it (a face deleted, a triangle added), moves the
#    empty HardPoint5 up by 0.5 and exports it with the default options as reshaped.glb.
import json
import sys

import numpy

numpy.bool = bool  # Debian's Blender 3.4 glTF importer uses the alias that numpy 1.24 removed

import bmesh
import bpy
import mathutils

exported, coloured = sys.argv[sys.argv.index("--") + 1:][:2]


def clear():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


def gltf_axes(v):
    return [v.x, v.z, -v.y]


# ---- 1. the exports as Blender shows them ---------------------------------------------------
def shown(path):
    clear()
    bpy.ops.import_scene.gltf(filepath=path)
    meshes = [o for o in bpy.data.objects if o.type == "MESH"]
    assert len(meshes) == 1, "one mesh expected, found %d" % len(meshes)
    mesh = meshes[0].data
    used = {v for polygon in mesh.polygons for v in polygon.vertices}
    middle = sum((mesh.vertices[v].co for v in used), mathutils.Vector()) / len(used)
    report = {
        "mesh": meshes[0].name,
        "empties": {o.name: gltf_axes(o.matrix_world.translation) for o in bpy.data.objects if o.type == "EMPTY"},
        "materials": {},
        "uvLayers": len(mesh.uv_layers),
        "inward": [p.index for p in mesh.polygons if p.normal.dot(p.center - middle) <= 0],
    }
    for material in mesh.materials:
        if material is None:  # the slot of the lone points' primitive
            continue
        color = material.node_tree.nodes["Principled BSDF"].inputs["Base Color"]
        if not color.is_linked:  # a textured one shows its image
            report["materials"][material.name] = list(color.default_value)
    return report


with open("imported.json", "w") as out:
    json.dump({"exported": shown(exported), "coloured": shown(coloured)}, out)

# ---- 2. a ship built in Blender -------------------------------------------------------------
clear()
image = bpy.data.images.new("hull", 4, 4)
image.filepath_raw = "//hull.png"
image.file_format = "PNG"
image.save()
hull = bpy.data.materials.new("Hull")
hull.use_nodes = True
texture = hull.node_tree.nodes.new("ShaderNodeTexImage")
texture.image = image
hull.node_tree.links.new(texture.outputs["Color"], hull.node_tree.nodes["Principled BSDF"].inputs["Base Color"])
glass = bpy.data.materials.new("Glass")
glass.use_nodes = True
glass.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.2, 0.5, 0.8, 1.0)

bm = bmesh.new()
bmesh.ops.create_cube(bm, size=2.0)
bm.faces.ensure_lookup_table()
uv = bm.loops.layers.uv.new("UVMap")
for face in bm.faces:
    top = face.normal.z > 0.5
    face.material_index = 1 if top else 0
    face.smooth = not top  # the hull smooth, the glass flat
    for k, loop in enumerate(face.loops):
        loop[uv].uv = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)][k % 4]
built = bpy.data.meshes.new("Built")
bm.to_mesh(built)
bm.free()
built.materials.append(hull)
built.materials.append(glass)
obj = bpy.data.objects.new("Built", built)
bpy.context.scene.collection.objects.link(obj)
for name, where in [("HardPoint2", (0, 0, 1.5)), ("b1", (1.5, 0, 0)), ("KW_1_1pivot", (0, -1.5, 0)), ("Lamp", (0, 0, 3))]:
    empty = bpy.data.objects.new(name, None)
    empty.location = where
    bpy.context.scene.collection.objects.link(empty)
bpy.ops.export_scene.gltf(filepath="built.glb")

# ---- 3. the export reshaped -------------------------------------------------------------------
clear()
bpy.ops.import_scene.gltf(filepath=exported)
ship = [o for o in bpy.data.objects if o.type == "MESH"][0]
bm = bmesh.new()
bm.from_mesh(ship.data)
bm.faces.ensure_lookup_table()
bmesh.ops.delete(bm, geom=[bm.faces[0]], context="FACES_ONLY")
fin = [bm.verts.new(co) for co in [(0, 0, 1.5), (0, -1, 1.5), (0, 0, 2.5)]]
bm.faces.new(fin)
bm.to_mesh(ship.data)
bm.free()
bpy.data.objects["HardPoint5"].location.z += 0.5  # Blender's z is glTF's y
bpy.ops.export_scene.gltf(filepath="reshaped.glb")
