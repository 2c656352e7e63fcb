// A folder of headers without a single source file.
#pragma once
