# Imports a ship (an OBJ with Blender's default OBJ importer, a glTF with its glTF importer),
# renders it head on as the viewport shows textures (Workbench, flat light, texture colour)
# and writes where the given points are drawn:
#   blender -b --factory-startup --python textured_ship.py -- SHIP OUT.png OUT.json X,Y,Z ...
# The ship's faces lie in one plane. Each point X,Y,Z is in the file's axes (both importers
# turn y-up to z-up); OUT.json lists, in the same order, the pixel (x, y from the top) where
# it is drawn.
import json
import sys

import numpy

numpy.bool = bool  # Debian's Blender 3.4 glTF importer uses the alias that numpy 1.24 removed

import bpy
import mathutils
from bpy_extras.object_utils import world_to_camera_view

args = sys.argv[sys.argv.index("--") + 1:]
ship, picture, faces, points = args[0], args[1], args[2], args[3:]
SIZE = 256

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
if ship.lower().endswith(".obj"):
    bpy.ops.wm.obj_import(filepath=ship)
else:
    bpy.ops.import_scene.gltf(filepath=ship)
meshes = [o for o in bpy.data.objects if o.type == "MESH"]
assert len(meshes) == 1, "one mesh expected, found %d" % len(meshes)
ship_object = meshes[0]

scene = bpy.context.scene
scene.render.engine = "BLENDER_WORKBENCH"
scene.display.shading.light = "FLAT"
scene.display.shading.color_type = "TEXTURE"
scene.display.shading.background_type = "WORLD"
scene.view_settings.view_transform = "Standard"  # the picture's bytes are the colours' sRGB
scene.view_settings.look = "None"
scene.render.dither_intensity = 0
scene.render.resolution_x = scene.render.resolution_y = SIZE
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGB"
scene.render.filepath = picture
scene.world = bpy.data.worlds.new("black")
scene.world.color = (0, 0, 0)

# An orthographic camera on the plane's normal, the whole ship in view.
world = ship_object.matrix_world
corners = [world @ v.co for v in ship_object.data.vertices]
middle = sum(corners, mathutils.Vector()) / len(corners)
normal = (world.to_3x3() @ ship_object.data.polygons[0].normal).normalized()
extent = max((c - middle).length for c in corners)
camera = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
camera.data.type = "ORTHO"
camera.data.ortho_scale = 2.2 * extent
camera.location = middle + normal * 10
camera.rotation_euler = normal.to_track_quat("Z", "Y").to_euler()  # looking down -normal
scene.collection.objects.link(camera)
scene.camera = camera
bpy.context.view_layer.update()
bpy.ops.render.render(write_still=True)

report = []
for point in points:
    x, y, z = (float(c) for c in point.split(","))
    seen = world_to_camera_view(scene, camera, mathutils.Vector((x, -z, y)))
    report.append([seen.x * SIZE, (1 - seen.y) * SIZE])
with open(faces, "w") as out:
    json.dump(report, out)
