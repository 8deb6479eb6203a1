# Read-only resources in the build tree, where the installed layout puts them
# (share/tallyrook beside bin/), so a development run finds them by the same
# rule as an installed program. configure_file re-copies whenever the source
# changes, so edits to the schema or the icon reach the build without a clean.
# The PDF fonts are not among them: they come from the system (fonts-noto-core).
set(TALLYROOK_RESOURCE_FILES
    database/schema.sql
    assets/app_icon.png)
foreach(resource IN LISTS TALLYROOK_RESOURCE_FILES)
    configure_file("${CMAKE_SOURCE_DIR}/${resource}" "${TALLYROOK_RESOURCE_DIR}/${resource}" COPYONLY)
endforeach()

# Marks this resource folder as a build tree's and names the checkout it was
# built from, so a development run can migrate the data a checkout kept. Read
# at run time, never installed: an installed program has no such file.
file(WRITE "${TALLYROOK_RESOURCE_DIR}/source-tree.txt" "${CMAKE_SOURCE_DIR}\n")
