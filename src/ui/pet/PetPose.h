#pragma once

#include "model/PetMood.h"
#include "ui/theme/MouseDrawState.h"

// The pet's frame at animation time T (seconds): a pure function of its inputs, so one
// moment of the animation can be reproduced without a window or a timer. A bell burst
// (burstRemaining > 0) overrides the mood; hovering lifts the pet and wiggles its ears.
// blinkAmount is drawn as given in every case, and the frame always casts its shadow.
MouseDrawState petPose(double T, const PetMood &mood, bool hovered, double burstRemaining,
                       double blinkAmount);
