// A probe's own function under a name the support library also defines; it
// includes no header of the library. Its result (the sum) tells it apart.
int GreatestCommonDivisor(int a, int b) { return a + b; }
