// Simulated outcomes from Boost.Random's mt19937: an alternative to the C library's rand()
// sequence, whose outcomes are not equally likely enough to estimate small probabilities with
// many configurations (docs/simulation-bias.md).
#pragma once

#include <cstdint>
#include <memory>

#include "draw_source.h"

// The draws of one scale value, from a generator of its own: boost::random::mt19937 seeded with
// boost::random::seed_seq {seed, scale}. Each draw is
// boost::random::uniform_int_distribution<int>(0, 2) of it, 0 a Good draw, 2 a Bad draw and 1 an
// Id draw, as for rand(). Boost defines both to the bit, so every platform draws the same values.
//
// A generator per scale value, rather than one that runs on from scale value to scale value, makes
// a scale value's draws independent of the others' record counts and of the order in which the
// scale values are simulated: simulated at the same time, they give what they give one by one.
std::unique_ptr<DrawSource> twisterDraws(std::uint32_t seed, std::int32_t scale);
