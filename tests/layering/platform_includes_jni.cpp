// A platform file that reaches for JNI must not build.
#include <jni.h>
