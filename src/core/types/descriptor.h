#pragma once
// Placeholder for the type descriptor: the per-file map of solved types is
// keyed and carried through the program already, and stays empty until type
// solving exists.
namespace vesk::core {

struct TypeDescriptor {};

}  // namespace vesk::core
