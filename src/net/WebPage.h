#pragma once

#include "net/ApiRequest.h"

#include <optional>

// The web page the API serves to browsers, compiled in: "/" and the files
// it loads from /web/. They hold nothing of the rig, which the page reads
// through the API as any other client does.

// The file at `path`, with headers that let the page load scripts, styles
// and data from the API's own origin only; none for another path.
std::optional<TApiResponse> WebPageFile(const QString& path);

// What the page may load: its own files and the API's answers, no inline
// script or style, no other origin, and no framing by another page.
inline constexpr char WebPagePolicy[] = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                        "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
