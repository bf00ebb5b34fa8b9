// The pose loader of every module that binds the scene's poses as `poses`. The includer declares
// that buffer (its group and binding are its own) before including this.
//
// Member by member: copying a whole record that holds an array would be one logical copy between
// the buffer's and the function's type, and once the programs are linked into one module the two
// array types name different length constants, which the validator refuses.

Pose load_pose(uint object) {
  Pose p;
  for (int k = 0; k < 4; ++k) {
    p.position[k] = poses[object].position[k];
    p.rotation[k] = poses[object].rotation[k];
  }
  return p;
}
