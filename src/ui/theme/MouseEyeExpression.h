#pragma once

// How the mascot's eyes are drawn while it is not blinking.
enum class MouseEyeExpression { normal, happy, thinking, sleepy };
