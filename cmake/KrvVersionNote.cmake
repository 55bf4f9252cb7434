# Writes the four version numbers into an executable or library as an ELF note named "KRV"
# in section .note.krv.version, which GetFileVersion reads back.
set(KRV_VERSION_NOTE_SOURCE "${CMAKE_BINARY_DIR}/generated/krv_version_note.c")
file(WRITE "${KRV_VERSION_NOTE_SOURCE}.in" [=[
#include <stdint.h>
struct krv_version_note {
  uint32_t name_size, desc_size, type;
  char name[4];
  uint16_t version[4];
};
__attribute__((section(".note.krv.version"), used, aligned(4)))
static const struct krv_version_note krv_version_note = {
    4, 8, 1, "KRV", {@PROJECT_VERSION_MAJOR@, @PROJECT_VERSION_MINOR@, @PROJECT_VERSION_PATCH@, @KRV_BUILD_NUMBER@}};
]=])
configure_file("${KRV_VERSION_NOTE_SOURCE}.in" "${KRV_VERSION_NOTE_SOURCE}" @ONLY)

function(krv_version_note target)
  target_sources(${target} PRIVATE "${KRV_VERSION_NOTE_SOURCE}")
endfunction()
