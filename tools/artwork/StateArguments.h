#pragma once

#include "ui/theme/MouseDrawState.h"

#include <QString>

// Applies one FIELD=VALUE to a frame. FIELD is a MouseDrawState member name; numbers
// must be finite, booleans are true/false/1/0, eyeExpression is one of the four names,
// and the two optional phases also take "none" to stay absent. On failure `error` says
// why and the state is unchanged.
bool applyStateArgument(MouseDrawState &state, const QString &assignment, QString &error);
