#pragma once
// The driver of the adapter that serves OpenGL and a second adapter, found in
// the dxdiag report. Only the client store looks for them; the installer
// reads what the store cached.
#include "common/dxdiag_report.h"

#include <vector>

class GraphicInfoDetector;

// Matches the list against the detector's OpenGL vendor and renderer and
// caches the result; only the first call of a process does anything.
void ApplyGraphicCardList(GraphicInfoDetector& detector, std::vector<GraphicCardInfo> cards);

// Parses the report and applies it to the process's detector once its
// OpenGL vendor is known.
void GetSecondGraphicCardInfo();

// Starts the search once per process: at once on a thread of its own, or
// delayed by a minute on the detector's task.
void StartSecondCardSearchOnce(GraphicInfoDetector& detector, bool delayed);
