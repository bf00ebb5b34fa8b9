#!/usr/bin/env bash
# Takes the first picture's current images as its references: runs its cases with the references
# folder as VEY_FIRST_PICTURE_UPDATE (each case still checks its two runs, the screen and the stage
# times), then lists what changed. Look at the images before committing them.
#
#   vey-client/tests/first_picture/update_references.sh <build folder>
set -euo pipefail
build=$(cd "${1:?the build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/env.sh"
cmake --build "$build" --target vey_client_first_picture_tests -j3
VEY_FIRST_PICTURE_UPDATE="$here/references" ctest --test-dir "$build" -R '^Tiny/FirstPicture\.' --output-on-failure
git -C "$here" status --short -- references
