// The settings dialog at the start of every game and its file "config.txt".
#pragma once

#include <cstdint>

// Reads the four settings from "config.txt", shows them, lets the player change and save them,
// and asks for the number of players and the colour at the bottom. Also sets treeDisplay and
// randomDepth.
void EditSettings(std::int16_t& side, std::int16_t& players, std::int16_t& depth,
                  std::int16_t& size);
