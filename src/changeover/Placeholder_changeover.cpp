// placeholder so the library has a translation unit
namespace { [[maybe_unused]] int vk_placeholder_changeover = 0; }
