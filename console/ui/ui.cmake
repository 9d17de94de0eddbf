# Build pieces of the console's widgets: the program version they show, and the resources
# under ":/new/prefix1/images/": every SVG picture of images/ rendered to a PNG (plus an "@2x"
# PNG that Qt picks on high-density screens) and the two language files.
# The pictures are kept as SVG sources so they stay editable; rsvg-convert renders them.
target_compile_definitions(tw_console_ui PRIVATE TARNWATCH_CONSOLE_VERSION="${PROJECT_VERSION}")

find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(TW_IMAGES_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/images)
set(TW_IMAGES_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/console_images)
file(MAKE_DIRECTORY ${TW_IMAGES_OUTPUT_DIR})
file(GLOB TW_IMAGE_SVGS CONFIGURE_DEPENDS ${TW_IMAGES_SOURCE_DIR}/*.svg)

set(TW_IMAGES_QRC_ENTRIES "")
foreach(svg IN LISTS TW_IMAGE_SVGS)
  get_filename_component(name ${svg} NAME_WE)
  set(png ${TW_IMAGES_OUTPUT_DIR}/${name}.png)
  set(png2x ${TW_IMAGES_OUTPUT_DIR}/${name}@2x.png)
  add_custom_command(OUTPUT ${png} ${png2x}
    COMMAND ${RSVG_CONVERT} --zoom=1 --output=${png} ${svg}
    COMMAND ${RSVG_CONVERT} --zoom=2 --output=${png2x} ${svg}
    DEPENDS ${svg}
    COMMENT "Rendering ${name}.png"
    VERBATIM)
  string(APPEND TW_IMAGES_QRC_ENTRIES
    "    <file alias=\"images/${name}.png\">${png}</file>\n"
    "    <file alias=\"images/${name}@2x.png\">${png2x}</file>\n")
endforeach()
foreach(language en ru)
  string(APPEND TW_IMAGES_QRC_ENTRIES
    "    <file alias=\"images/headers.${language}\">${TW_IMAGES_SOURCE_DIR}/headers.${language}</file>\n")
endforeach()

set(TW_IMAGES_QRC ${CMAKE_CURRENT_BINARY_DIR}/console_images.qrc)
set(TW_IMAGES_QRC_TEXT "<RCC>\n  <qresource prefix=\"/new/prefix1\">\n${TW_IMAGES_QRC_ENTRIES}  </qresource>\n</RCC>\n")
# Written at configure time (the resource compiler's dependencies are read from it then),
# and only when it changed, so an unchanged list does not rebuild the resources.
if(EXISTS ${TW_IMAGES_QRC})
  file(READ ${TW_IMAGES_QRC} TW_IMAGES_QRC_OLD)
else()
  set(TW_IMAGES_QRC_OLD "")
endif()
if(NOT TW_IMAGES_QRC_OLD STREQUAL TW_IMAGES_QRC_TEXT)
  file(WRITE ${TW_IMAGES_QRC} "${TW_IMAGES_QRC_TEXT}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${TW_IMAGES_SOURCE_DIR}/headers.en ${TW_IMAGES_SOURCE_DIR}/headers.ru)

qt5_add_resources(TW_IMAGES_RCC_SOURCES ${TW_IMAGES_QRC})
# An object library whose objects go straight into every program that links the widgets,
# so the resources register themselves at start without an explicit initialisation call.
add_library(tw_console_images OBJECT ${TW_IMAGES_RCC_SOURCES})
set_target_properties(tw_console_images PROPERTIES AUTOMOC OFF AUTORCC OFF)
target_sources(tw_console_ui INTERFACE $<TARGET_OBJECTS:tw_console_images>)
add_dependencies(tw_console_ui tw_console_images)
