// The program's version, put in by the page's build from the top CMakeLists.txt (vite.config.ts).
declare const __APP_VERSION__: string;
