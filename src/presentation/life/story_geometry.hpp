#pragma once

// The story geometry for Qt code. The memory scene has a field named `slots`, which Qt's keyword macro
// of that name would swallow, so the geometry is read with the macro set aside.
#pragma push_macro("slots")
#undef slots
#include "domain/finale/memory_scene.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#pragma pop_macro("slots")
