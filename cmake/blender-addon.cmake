# Packs the Blender add-on as one zip that Blender 3.4 installs as a legacy add-on (the
# folder keelwright_ship/ with its __init__.py) and Blender 4.2 and later as an extension (its
# blender_manifest.toml), with the keelwright programs inside it:
#   cmake -DSOURCE=blender/keelwright_ship -DOUT=x.zip -DPROGRAMS="linux-x86_64=path;..." -P this
# Each program goes to bin/PLATFORM/ of the add-on, where the add-on looks for it.
# Paths given relative are from the folder the script runs in; the zip is packed from
# another.
get_filename_component(OUT "${OUT}" ABSOLUTE)
set(stage "${OUT}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/keelwright_ship")
file(GLOB files "${SOURCE}/*.py" "${SOURCE}/blender_manifest.toml")
file(COPY ${files} DESTINATION "${stage}/keelwright_ship")
foreach(entry IN LISTS PROGRAMS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 platform)
  list(GET pair 1 program)
  if(platform MATCHES "^windows")
    set(name keelwright.exe)
  else()
    set(name keelwright)
  endif()
  set(into "${stage}/keelwright_ship/bin/${platform}")
  file(MAKE_DIRECTORY "${into}")
  file(COPY_FILE "${program}" "${into}/${name}")
  file(CHMOD "${into}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
file(REMOVE "${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${OUT}" --format=zip keelwright_ship
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${stage}")
if(failed)
  message(FATAL_ERROR "Could not pack ${OUT}")
endif()
