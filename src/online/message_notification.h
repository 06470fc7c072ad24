#pragma once

namespace ovilar {}  // namespace ovilar
