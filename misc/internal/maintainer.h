// Maintainer text of the support library's own reporting classes (internal).
#pragma once

#define ZEL_MISC_MAINTAINER "Glimor maintainers <glimor-maintainers@example.org>"
