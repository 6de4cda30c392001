#pragma once

// The product's name and version as every window shows them. The version text comes from the
// project version of the build: major, two-digit year, month and day.

#include <QString>

// "Laminora by Brenvik".
QString gf_productTitle();
// Four numbers joined by ".": "6.26.02.08" (the project version).
QString gf_versionText();
