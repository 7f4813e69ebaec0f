#pragma once

#include <QString>

// The account's home directory from the user database, for when HOME is unset.
QString accountHomeDirectory();
