// The page's server, where the README's command starts it:
//   node web/serve.mjs [FOLDER] [PORT] [--listen ADDRESS] [--no-compile] [--compiles N]
// Its code, the compile service and the checks of what a learner sends among it, lies in
// web/server/, the one folder that a request from the page reaches.
import './server/serve.mjs';
