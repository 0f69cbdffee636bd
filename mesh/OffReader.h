#pragma once
// OFF (Object File Format) reader and writer (btTriangleMeshEx::loadOff and
// saveOff are defined in OffReader.cpp). A load appends one sub-part that
// owns every vertex of the file; polygons become triangle fans.
#include <istream>

class btTriangleMeshEx;

// loadOff on an open stream; offPath names the file in messages.
bool loadOffFromStream(btTriangleMeshEx& mesh, std::istream& in, const char* offPath, bool zUpToYUp);
