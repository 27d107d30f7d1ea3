# One Blender material with Base Color (0.1, 0.6, 0.9) on a triangle, exported with the
# default options through OBJ and through glTF, as a modder picking a colour would:
#   blender -b --factory-startup --python colour_routes.py -- OUT.obj OUT.glb
import sys

import numpy

numpy.bool = bool  # Debian's Blender 3.4 glTF exporter uses the alias that numpy 1.24 removed

import bpy

obj_path, glb_path = sys.argv[sys.argv.index("--") + 1:][:2]

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)

mesh = bpy.data.meshes.new("ship")
mesh.from_pydata([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [], [(0, 1, 2)])
paint = bpy.data.materials.new("Paint")
paint.use_nodes = True
paint.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.1, 0.6, 0.9, 1)
mesh.materials.append(paint)
bpy.context.scene.collection.objects.link(bpy.data.objects.new("ship", mesh))
bpy.ops.wm.obj_export(filepath=obj_path)
bpy.ops.export_scene.gltf(filepath=glb_path)
