# Third-party code that Debian ships as sources rather than libraries, built once here.

# volk: the Vulkan meta-loader (header and one C file).
find_file(VEY_VOLK_C volk.c PATHS /usr/include REQUIRED NO_DEFAULT_PATH)
add_library(vey_volk STATIC ${VEY_VOLK_C})
target_compile_definitions(vey_volk PUBLIC VK_NO_PROTOTYPES)
target_link_libraries(vey_volk PUBLIC ${CMAKE_DL_LIBS})
add_library(volk::volk ALIAS vey_volk)

# Dear ImGui 1.86: Debian ships it as a static library (with stb_truetype from libstb). Only the
# toolkit itself is used; its renderer and input mapping are ours (vey-render/src/ui/,
# vey-client/src/play/ui/pass/).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
add_library(imgui::imgui ALIAS PkgConfig::IMGUI)
