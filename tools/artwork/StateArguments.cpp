/*
 * Applies one FIELD=VALUE text to a mascot state. A table maps each field name to a setter, which
 * parses and stores the value, and to a phrase describing what is accepted, used in the error
 * message. applyStateArgument splits the text, looks up the setter and runs it on a copy, so a
 * refused assignment leaves the caller's state as it was.
 */
#include "StateArguments.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

bool parseNumber(const QString &text, double &out) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool parseBool(const QString &text, bool &out) {
    // Case is ignored, so "TRUE" works; words such as "yes" are refused.
    const QString word = text.toLower();
    if (word == u"true"_s || word == u"1"_s) {
        out = true;
        return true;
    }
    if (word == u"false"_s || word == u"0"_s) {
        out = false;
        return true;
    }
    return false;
}

using Setter = std::function<bool(MouseDrawState &, const QString &)>;

Setter number(double MouseDrawState::*field) {
    // The pointer to member picks the field when the setter runs, so one function serves all plain
    // number fields.
    return [field](MouseDrawState &s, const QString &v) { return parseNumber(v, s.*field); };
}

Setter boolean(bool MouseDrawState::*field) {
    return [field](MouseDrawState &s, const QString &v) { return parseBool(v, s.*field); };
}

Setter optionalNumber(std::optional<double> MouseDrawState::*field) {
    return [field](MouseDrawState &s, const QString &v) {
        // "none" empties the field, which differs from setting it to 0.
        if (v.toLower() == u"none"_s) {
            (s.*field).reset();
            return true;
        }
        double value = 0;
        if (!parseNumber(v, value))
            return false;
        s.*field = value;
        return true;
    };
}

const std::map<QString, std::pair<Setter, QString>> &setters() {
    // The map is sorted by name, which also orders the field list in the error message. Names are
    // case-sensitive.
    static const std::map<QString, std::pair<Setter, QString>> table{
        {u"eyeExpression"_s,
         {[](MouseDrawState &s, const QString &v) {
              // Unlike the booleans, these names must match in case: "Happy" is refused.
              static const std::map<QString, MouseEyeExpression> names{
                  {u"normal"_s, MouseEyeExpression::normal},
                  {u"happy"_s, MouseEyeExpression::happy},
                  {u"thinking"_s, MouseEyeExpression::thinking},
                  {u"sleepy"_s, MouseEyeExpression::sleepy}};
              const auto it = names.find(v);
              if (it == names.end())
                  return false;
              s.eyeExpression = it->second;
              return true;
          },
          u"normal, happy, thinking or sleepy"_s}},
        {u"blinkAmount"_s, {number(&MouseDrawState::blinkAmount), u"a number"_s}},
        {u"bodyBob"_s, {number(&MouseDrawState::bodyBob), u"a number"_s}},
        {u"earWiggle"_s, {number(&MouseDrawState::earWiggle), u"a number"_s}},
        {u"showBell"_s, {boolean(&MouseDrawState::showBell), u"true or false"_s}},
        {u"bellAngle"_s, {number(&MouseDrawState::bellAngle), u"a number"_s}},
        {u"showSoundWaves"_s, {boolean(&MouseDrawState::showSoundWaves), u"true or false"_s}},
        {u"waveAlpha"_s, {number(&MouseDrawState::waveAlpha), u"a number"_s}},
        {u"showDraftNote"_s, {boolean(&MouseDrawState::showDraftNote), u"true or false"_s}},
        {u"thinkingPhase"_s, {optionalNumber(&MouseDrawState::thinkingPhase), u"a number or none"_s}},
        {u"sleepPhase"_s, {optionalNumber(&MouseDrawState::sleepPhase), u"a number or none"_s}},
        {u"dropShadow"_s, {boolean(&MouseDrawState::dropShadow), u"true or false"_s}},
    };
    return table;
}

} // namespace

bool applyStateArgument(MouseDrawState &state, const QString &assignment, QString &error) {
    const qsizetype eq = assignment.indexOf(u'=');
    // Catches both a missing "=" (-1) and an empty field name (0).
    if (eq <= 0) {
        error = u"--state expects FIELD=VALUE, got \"%1\""_s.arg(assignment);
        return false;
    }
    // Splits at the first "=". Only the value is trimmed, so "waveAlpha = 0.5" fails on a field
    // name that ends in a space.
    const QString field = assignment.left(eq);
    const QString value = assignment.mid(eq + 1).trimmed();
    const auto it = setters().find(field);
    if (it == setters().end()) {
        QStringList names;
        for (const auto &entry : setters())
            names << entry.first;
        // One arg() call with both texts substitutes them in a single pass, so a "%2" typed by the
        // user is not replaced in turn.
        error = u"unknown state field \"%1\" (fields: %2)"_s.arg(field, names.join(u", "_s));
        return false;
    }
    MouseDrawState candidate = state;
    if (!it->second.first(candidate, value)) {
        error = u"%1 must be %2, got \"%3\""_s.arg(field, it->second.second, value);
        return false;
    }
    state = candidate;
    return true;
}
