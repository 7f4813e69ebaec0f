/*
 * Builds one frame from sine waves of T and keeps nothing between calls. A running burst returns
 * early, before the mood is looked at; otherwise the ear wiggle and bob are set first, and the
 * mood's case adds to them or replaces them. Fields that the chosen path leaves alone keep the
 * defaults of MouseDrawState.
 */
#include "ui/pet/PetPose.h"

#include <algorithm>
#include <cmath>

namespace {

double fractionalPart(double value) {
    return value - std::floor(value);
}

} // namespace

MouseDrawState petPose(double T, const PetMood &mood, bool hovered, double burstRemaining,
                       double blinkAmount) {
    const double lift = hovered ? -1.8 : 0.0;
    const double wiggle = hovered ? 0.14 * std::sin(10 * T) : 0.0;
    const double idleBob = lift + 1.35 * std::sin(2.4 * T);

    MouseDrawState s;
    s.blinkAmount = blinkAmount;
    s.dropShadow = true;

    if (burstRemaining > 0) {
        // Full strength for the first 0.4 s of a 2.6 s burst, then fading out linearly.
        const double k = std::min(burstRemaining / 2.2, 1.0);
        s.eyeExpression = MouseEyeExpression::normal;
        s.showBell = true;
        s.showSoundWaves = true;
        // With k at 1 the bell swings between -0.68 and 0.04; with 1.1 s left k is 0.5 and it
        // swings between -0.5 and -0.14.
        s.bellAngle = -0.32 + 0.36 * k * std::sin(22 * T);
        s.waveAlpha = 0.55 + 0.45 * k * std::abs(std::sin(14 * T));
        s.bodyBob = lift - 2.4 * std::abs(std::sin(9 * T));
        s.earWiggle = 0.12 * std::sin(16 * T);
        return s;
    }

    s.earWiggle = wiggle;
    s.bodyBob = idleBob;
    switch (mood.kind) {
    case PetMood::Case::alert:
        s.eyeExpression = MouseEyeExpression::normal;
        s.showBell = true;
        s.showSoundWaves = true;
        s.bellAngle = -0.34 + 0.14 * std::sin(5.2 * T);
        s.waveAlpha = 0.35 + 0.45 * (0.5 + 0.5 * std::sin(4.5 * T));
        break;
    case PetMood::Case::drafted:
        s.eyeExpression = MouseEyeExpression::happy;
        s.showBell = false;
        s.showDraftNote = true;
        break;
    case PetMood::Case::idle:
        s.eyeExpression = hovered ? MouseEyeExpression::happy : MouseEyeExpression::normal;
        s.showBell = hovered;
        s.bellAngle = -0.3 + 0.08 * std::sin(5 * T);
        break;
    case PetMood::Case::working:
        s.eyeExpression = MouseEyeExpression::thinking;
        s.showBell = false;
        // The phase wraps to 0 about every 1.33 s: T = 2 gives 1.5, hence 0.5.
        s.thinkingPhase = fractionalPart(0.75 * T);
        break;
    case PetMood::Case::offline:
        s.eyeExpression = MouseEyeExpression::sleepy;
        s.showBell = false;
        // Replaces the shared bob with a slower, shallower one, adding the hover lift again
        // because the assignment drops it.
        s.bodyBob = lift + 0.8 * std::sin(1.4 * T);
        s.sleepPhase = fractionalPart(0.35 * T);
        break;
    }
    return s;
}
