#pragma once

// The story geometry as the renderer reads it.
#include "domain/finale/memory_scene.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
