# Imports an OBJ with Blender's default OBJ importer, moves some of its points, and exports
# it with the default OBJ exporter, as a modder editing a ship would.
#   blender -b --factory-startup --python move_points.py -- IN.obj OUT.obj INDEX:X,Y,Z ...
# Each INDEX (the vertex index Blender shows) gets the coordinates X Y Z of the OBJ's space,
# which are the imported mesh's own (the importer turns the object, not the points).
import sys

import bpy
import mathutils

args = sys.argv[sys.argv.index("--") + 1:]
source, target, moves = args[0], args[1], args[2:]

# The default scene's cube would be exported too (the README has the user delete it).
for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
bpy.ops.wm.obj_import(filepath=source)
meshes = [obj for obj in bpy.data.objects if obj.type == "MESH"]
assert len(meshes) == 1, "one mesh expected, found %d" % len(meshes)
mesh = meshes[0].data
# The ships given to this script are convex: every face must point away from the middle of the
# points its faces use, or the export's corner order would show the ship inside out.
used = {v for polygon in mesh.polygons for v in polygon.vertices}
middle = sum((mesh.vertices[v].co for v in used), mathutils.Vector()) / len(used)
inward = [p.index for p in mesh.polygons if p.normal.dot(p.center - middle) <= 0]
assert not inward, "faces pointing inward: %s" % inward
vertices = mesh.vertices
for move in moves:
    index, coordinates = move.split(":")
    vertices[int(index)].co = [float(c) for c in coordinates.split(",")]
bpy.ops.wm.obj_export(filepath=target)
