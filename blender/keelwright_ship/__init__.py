# keelwright's add-on: File > Import and File > Export "Ship model (.mod)". It runs the
# keelwright program for every reading and writing of a .mod, through its command line.
bl_info = {
    "name": "keelwright: ship models (.mod)",
    "author": "keelwright's developers",
    "version": (0, 11, 0),
    "blender": (3, 4, 0),
    "location": "File > Import > Ship model (.mod), File > Export > Ship model (.mod)",
    "description": "Import and export the game's ship models, with their tagged points",
    "category": "Import-Export",
}

import os

import bpy
from bpy.props import BoolProperty, EnumProperty, FloatProperty, StringProperty
from bpy_extras.io_utils import ExportHelper, ImportHelper

from . import exporter, importer, program


class KeelwrightPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    program: StringProperty(
        name="keelwright program",
        description="The keelwright program to run; empty to look in KEELWRIGHT, in the "
        "add-on and on PATH",
        subtype="FILE_PATH",
        default="",
    )

    def draw(self, context):
        self.layout.prop(self, "program")
        try:
            path, where = program.find_program(self.program)
            self.layout.label(text="Runs %s (from %s)" % (path, where))
        except program.KeelwrightError as error:
            self.layout.label(text=str(error), icon="ERROR")


def _keelwright(context):
    addon = context.preferences.addons.get(__package__)
    chosen = addon.preferences.program if addon is not None else ""
    return program.find_program(bpy.path.abspath(chosen) if chosen else "")[0]


def _tell(operator, messages):
    for kind, text in messages:
        operator.report({kind}, text)


class IMPORT_SCENE_OT_keelwright_mod(bpy.types.Operator, ImportHelper):
    """Import a ship model of the game (.mod) with its tagged points"""

    bl_idname = "import_scene.keelwright_mod"
    bl_label = "Import Ship Model"
    bl_options = {"REGISTER", "UNDO"}

    filename_ext = ".mod"
    filter_glob: StringProperty(default="*.mod", options={"HIDDEN"})
    texture_folder: StringProperty(
        name="Textures",
        description="A folder to look for the textures in, after the model's own",
        subtype="DIR_PATH",
        default="",
    )

    def execute(self, context):
        messages = []
        try:
            folders = [bpy.path.abspath(self.texture_folder)] if self.texture_folder else []
            importer.import_ship(context, self.filepath, _keelwright(context), folders, messages)
        except program.KeelwrightError as error:
            _tell(self, messages)
            for line in error.lines:
                self.report({"ERROR"}, line)
            return {"CANCELLED"}
        _tell(self, messages)
        return {"FINISHED"}


class EXPORT_SCENE_OT_keelwright_mod(bpy.types.Operator, ExportHelper):
    """Export the selected ship as a ship model of the game (.mod)"""

    bl_idname = "export_scene.keelwright_mod"
    bl_label = "Export Ship Model"

    filename_ext = ".mod"
    filter_glob: StringProperty(default="*.mod", options={"HIDDEN"})
    radius: FloatProperty(
        name="Radius",
        description="The radius of the sphere around the ship, 0 to 100; the ship's own "
        "(its keelwright_radius) unless set",
        min=0.0,
        max=100.0,
        default=0.0,
    )
    write_textures: BoolProperty(
        name="Write textures",
        description="Write the materials' images beside a new .mod as the game's texture files",
        default=False,
    )
    texture_format: EnumProperty(
        name="Texture format",
        items=[("bmp", "BMP", "24-bit BMP"), ("tga", "Targa", "24-bit Targa")],
        default="bmp",
    )

    def invoke(self, context, event):
        try:
            meshes, _ = exporter.gather_ship(context)
            stored = meshes[0].get(importer.RADIUS)
            if stored is not None and not self.properties.is_property_set("radius"):
                self.radius = float(stored)
            source = meshes[0].get(importer.SOURCE)
            if source and not self.properties.is_property_set("filepath"):
                self.filepath = source
        except program.KeelwrightError:
            pass
        return ExportHelper.invoke(self, context, event)

    def execute(self, context):
        messages = []
        radius = self.radius if self.properties.is_property_set("radius") else None
        options = {"write_textures": self.write_textures, "texture_format": self.texture_format}
        try:
            done = exporter.export_ship(
                context, self.filepath, _keelwright(context), radius, options, messages
            )
        except (program.KeelwrightError, OSError) as error:
            _tell(self, messages)
            for line in getattr(error, "lines", [str(error)]):
                self.report({"ERROR"}, line)
            return {"CANCELLED"}
        _tell(self, messages)
        said = {
            "unchanged": "%s: nothing changed, every byte as it was",
            "updated": "%s: the points and tags updated, every other byte as it was",
            "created": "%s: a new model",
        }
        self.report({"INFO"}, said[done] % os.path.basename(self.filepath))
        return {"FINISHED"}


def _import_entry(self, context):
    self.layout.operator(IMPORT_SCENE_OT_keelwright_mod.bl_idname, text="Ship model (.mod)")


def _export_entry(self, context):
    self.layout.operator(EXPORT_SCENE_OT_keelwright_mod.bl_idname, text="Ship model (.mod)")


_classes = (KeelwrightPreferences, IMPORT_SCENE_OT_keelwright_mod, EXPORT_SCENE_OT_keelwright_mod)


def register():
    for cls in _classes:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(_import_entry)
    bpy.types.TOPBAR_MT_file_export.append(_export_entry)


def unregister():
    bpy.types.TOPBAR_MT_file_export.remove(_export_entry)
    bpy.types.TOPBAR_MT_file_import.remove(_import_entry)
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
