# Each check module carries its own icons: the PNGs of resources/modules/ packed into a ".kvicon"
# section of the program file, which the console reads without running the module. The section
# is not allocated, so it is never mapped and a module's start-up is unchanged.
include_guard(GLOBAL)

set(KV_MODULE_ICON_DIR ${CMAKE_CURRENT_LIST_DIR}/modules)

if(NOT TARGET kv_pack_icons)
    add_executable(kv_pack_icons ${CMAKE_CURRENT_LIST_DIR}/tools/pack_icons.cpp)
    target_link_libraries(kv_pack_icons PRIVATE kv_warnings)
endif()

# Adds resources/modules/<module>-32.png and -16.png to the program built by target.
function(kv_module_icon target module)
    set(icons ${KV_MODULE_ICON_DIR}/${module}-32.png ${KV_MODULE_ICON_DIR}/${module}-16.png)
    set(blob ${CMAKE_CURRENT_BINARY_DIR}/${module}.kvicon)
    add_custom_command(OUTPUT ${blob}
        COMMAND kv_pack_icons ${blob} ${icons}
        DEPENDS kv_pack_icons ${icons}
        COMMENT "Packing the icons of ${module}"
        VERBATIM)
    add_custom_target(${target}_icon DEPENDS ${blob})
    add_dependencies(${target} ${target}_icon)
    # A new blob relinks the program, so the section is never stale.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${blob})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --add-section .kvicon=${blob}
                --set-section-flags .kvicon=noload,readonly $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()
