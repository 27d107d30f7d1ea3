# Builds a small ship in Blender and exports it with the default OBJ exporter, as a modder
# making a new ship would: a hull of two materials, one with an image texture, texture
# coordinates, and three loose points for a hardpoint, a damage point and a pivot.
#   blender -b --factory-startup --python build_ship.py -- OUT.obj
import os
import sys

import bpy

target = sys.argv[sys.argv.index("--") + 1:][0]

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)

points = [(-1, -2, 0), (1, -2, 0), (1, 2, 0), (-1, 2, 0), (0, 3, 0.5), (0, -2, 1),
          (0, 0, 1.5), (0.8, 1, 0.2), (0, -2.5, 0.5)]  # the last three are loose
faces = [(0, 1, 2, 3), (3, 2, 4), (0, 5, 1)]
mesh = bpy.data.meshes.new("ship")
mesh.from_pydata(points, [], faces)
uv = mesh.uv_layers.new(name="UVMap")
for loop in mesh.loops:
    x, y, _ = points[loop.vertex_index]
    uv.data[loop.index].uv = ((x + 1) / 2, (y + 2.5) / 5.5)

image = bpy.data.images.new("hull", 4, 4)
image.filepath_raw = os.path.join(os.path.dirname(os.path.abspath(target)), "hull.png")
image.file_format = "PNG"
image.save()
hull = bpy.data.materials.new("Hull")
hull.use_nodes = True
nodes = hull.node_tree.nodes
texture = nodes.new("ShaderNodeTexImage")
texture.image = image
hull.node_tree.links.new(texture.outputs["Color"], nodes["Principled BSDF"].inputs["Base Color"])
deck = bpy.data.materials.new("Deck")
deck.use_nodes = True
deck.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.2, 0.4, 0.6, 1)
mesh.materials.append(hull)
mesh.materials.append(deck)
for polygon in mesh.polygons:
    polygon.material_index = 1 if polygon.index == 1 else 0
    polygon.use_smooth = polygon.index != 1

bpy.context.scene.collection.objects.link(bpy.data.objects.new("ship", mesh))
bpy.ops.wm.obj_export(filepath=target)
