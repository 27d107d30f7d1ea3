# Imports an OBJ with Blender's default importer and prints, as JSON, each material's images:
# the socket each Image Texture node feeds, and the image's size once loaded (0 x 0 when
# Blender could not read the file).
#   blender -b --factory-startup --python obj_images.py -- IN.obj
import json
import os
import sys

import bpy

source = os.path.abspath(sys.argv[sys.argv.index("--") + 1:][0])
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.obj_import(filepath=source)
found = {}
for material in bpy.data.materials:
    images = {}
    for node in material.node_tree.nodes if material.node_tree else []:
        if node.type != "TEX_IMAGE" or node.image is None:
            continue
        node.image.reload()
        for link in node.outputs[0].links:
            images[link.to_socket.name] = list(node.image.size)
    found[material.name] = images
print("IMAGES " + json.dumps(found))
