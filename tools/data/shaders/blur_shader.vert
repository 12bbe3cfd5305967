// Full-screen blur: the screen quad passes its texture coordinates on.
#version 120
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
