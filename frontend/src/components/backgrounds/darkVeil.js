// The "darkveil" background: one full-screen triangle whose fragment program runs a small
// fixed network per pixel (position, distance from the centre and three slow waves in; red,
// green and blue out), then hue shift, scan lines and noise.
export const VEIL_DEFAULTS = Object.freeze({
  hueShift: 0, noiseIntensity: 0, scanlineIntensity: 0, scanlineFrequency: 0, warpAmount: 0, speed: 0.5, resolutionScale: 1,
})
export const MAX_PIXEL_RATIO = 2

export const VERTEX = `
attribute vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
`

export const FRAGMENT = `
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec2 uResolution;
uniform float uTime;
uniform float uHueShift;
uniform float uNoise;
uniform float uScan;
uniform float uScanFreq;
uniform float uWarp;

vec4 sigmoid(vec4 x) { return 1.0 / (1.0 + exp(-x)); }

// Rotates the chroma of c by deg degrees in YIQ space.
vec3 hueShift(vec3 c, float deg) {
  float y = dot(c, vec3(0.299, 0.587, 0.114));
  float i = dot(c, vec3(0.596, -0.274, -0.322));
  float q = dot(c, vec3(0.211, -0.523, 0.312));
  float a = radians(deg);
  float i2 = i * cos(a) - q * sin(a);
  float q2 = i * sin(a) + q * cos(a);
  return vec3(y + 0.956 * i2 + 0.621 * q2, y - 0.272 * i2 - 0.647 * q2, y - 1.106 * i2 + 1.703 * q2);
}

float rand(vec2 co) { return fract(sin(dot(co, vec2(12.9898, 78.233))) * 43758.5453); }

// Eight inputs, two hidden layers four wide, four outputs of which three are the colour.
vec3 network(vec2 p, float t) {
  float d = length(p);
  vec4 inA = vec4(p.x, p.y, d, 0.3948333106474662 + 0.1 * sin(0.3 * t));
  vec4 inB = vec4(0.36 + 0.1 * sin(0.69 * t), 0.14 + 0.1 * sin(0.44 * t), p.x * d, p.y * d);
  vec4 h1 = sigmoid(
    mat4(1.8, -1.2, 0.6, 2.1,  -0.9, 2.4, -1.7, 0.5,  -1.3, 0.7, 1.9, -2.2,  2.6, -1.9, 0.8, 1.4) * inA +
    mat4(-2.1, 1.6, 2.8, -0.7,  1.5, -2.6, 0.9, 2.2,  0.8, 1.1, -1.4, -1.6,  -0.6, 0.9, 1.2, -1.1) * inB +
    vec4(-0.4, 0.2, -0.9, 0.3));
  vec4 h2 = sigmoid(
    mat4(2.2, -1.4, 0.9, -2.5,  -1.8, 2.1, 1.3, 0.4,  1.1, 0.6, -2.3, 1.9,  -0.7, -1.9, 1.6, 2.4) * h1 +
    vec4(-0.8, 0.1, -0.3, -0.6));
  vec4 out4 = sigmoid(
    mat4(1.6, 0.9, 2.4, 0.0,  -1.2, 1.3, 0.7, 0.0,  0.8, -1.5, 1.9, 0.0,  1.4, 0.6, -0.9, 0.0) * h2 +
    vec4(-1.9, -2.3, -1.2, 0.0));
  // Keep it a veil: dark, cool and soft.
  return out4.rgb * out4.rgb * vec3(0.55, 0.42, 0.9);
}

void main() {
  vec2 uv = gl_FragCoord.xy / uResolution.xy * 2.0 - 1.0;
  uv += uWarp * 0.05 * vec2(sin(uv.y * 6.2831853 + uTime * 0.5), cos(uv.x * 6.2831853 + uTime * 0.5));
  vec3 col = hueShift(network(uv, uTime), uHueShift);
  float s = sin(gl_FragCoord.y * uScanFreq) * 0.5 + 0.5;
  col *= 1.0 - uScan * s * s;
  col += (rand(gl_FragCoord.xy + uTime) - 0.5) * uNoise;
  gl_FragColor = vec4(clamp(col, 0.0, 1.0), 1.0);
}
`
