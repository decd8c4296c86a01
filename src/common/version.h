// The version the programs report (talven --version).
#pragma once

inline constexpr char kTalvenVersion[] = "0.1.0";
