#pragma once
// The plug-in's string table: captions, labels, tooltips and messages by id.

// The text of id, or null when the table has no such string.
const wchar_t* ShatterString(int id);
