// The Filtration method's columns that step 4 reads and adds.
#pragma once

namespace kelva::filtration {

inline constexpr const char* kIdColumn = "Metabolite ID";
inline constexpr const char* kLevelColumn = "Transition level (Sympol)";
// Added by the averaging actions, "Ratio" before "avr_high_sample".
inline constexpr const char* kRtColumn = "avr_RT_sample";
inline constexpr const char* kWidthColumn = "avr_width_sample";
inline constexpr const char* kRatioColumn = "Ratio";
inline constexpr const char* kHeightColumn = "avr_high_sample";

}  // namespace kelva::filtration
