// CMake wants a source of its own for a static library. The libraries' real content is their
// compiled resources, which qt_add_resources hands to every target that links them as object
// files, so that the linker cannot drop them as unreferenced.
