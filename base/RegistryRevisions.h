#pragma once
// Brings settings stored by older builds to the present section and value names, once per user:
// each step records in "Registry Revisions" that it ran.
#include <QtCore/QString>
#include <cstdint>
#include "kg_version.h"

// The build of this program; a step that ran stores it.
constexpr int32_t ProgramBuild = KG_BUILD;

// Runs the three steps in order. Called at start, before anything else reads a setting.
void ApplyRegistryRevisions();
void ApplyRevision_Rev0();
void ApplyRevision_Rev1();
void ApplyRevision_Rev2();
// Moves OldSection to NewSection; an OldSection left behind (NewSection existed) is deleted.
// Without an OldSection, creates NewSection when CreateIfMissing is set.
void RenameSettingsSection(const QString& OldSection, const QString& NewSection, bool CreateIfMissing);
void WriteRegistryRevision(const QString& ValueName);
