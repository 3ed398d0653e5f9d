// Vantor's resources as one table for the platform.
#pragma once

#include "Resources.h"

const ResourceTable& VantorResources();
