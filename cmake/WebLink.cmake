# How the browser build's gazeflight.js and gazeflight.wasm are linked. One
# output serves the page (index.html) and node (the headless command line).
set(GF_WEB_EXPORTS _main _malloc _free _gf_web_frame _gf_web_set_pose _gf_web_clear_pose _gf_web_eye_matrices _gf_web_set_eye _gf_web_clear_eyes
    _gf_web_set_touchpad _gf_web_set_button _gf_web_press_back _gf_web_key _gf_web_turn_head _gf_web_running _gf_web_autopilot
    _gf_web_store_ghost _gf_web_ghost_message
    )
list(JOIN GF_WEB_EXPORTS "," GF_WEB_EXPORTS_LIST)
target_link_options(gazeflight PRIVATE
  -fexceptions
  -sENVIRONMENT=web,node
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=1
  -sEXPORTED_FUNCTIONS=${GF_WEB_EXPORTS_LIST}
  -sEXPORTED_RUNTIME_METHODS=FS,GL,HEAPF32
  -sINVOKE_RUN=1
  -lnodefs.js -lhtml5.js
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/assets/scenes@/gazeflight/assets/scenes"
  "SHELL:--embed-file ${GF_WEB_FONT}@/gazeflight/DejaVuSans.ttf")
# The packed files are part of the link: a scene edited alone must be
# packed again, or the page plays (and verifies runs against) the old one.
file(GLOB GF_WEB_SCENES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/scenes/*)
list(JOIN GF_WEB_SCENES ";" GF_WEB_SCENES_LIST)
set_target_properties(gazeflight PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/pre.js;${GF_WEB_SCENES_LIST};${GF_WEB_FONT}")
