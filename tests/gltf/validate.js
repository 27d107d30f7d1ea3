// Runs the Khronos glTF-Validator on each file named and prints one JSON object: the file's
// name to its report's issue counts and messages. Files it names (the .bin, images) are read
// from beside the glTF. Usage: NODE_PATH=DIR node validate.js FILE...
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
    const bytes = new Uint8Array(fs.readFileSync(file));
    const report = await validator.validateBytes(bytes, {
        uri: path.basename(file),
        maxIssues: 100,
        externalResourceFunction: (uri) =>
            new Promise((resolve, reject) => {
                fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (err, data) =>
                    err ? reject(err.toString()) : resolve(new Uint8Array(data)));
            }),
    });
    return {
        errors: report.issues.numErrors,
        warnings: report.issues.numWarnings,
        messages: report.issues.messages.filter((m) => m.severity <= 1).map((m) => `${m.code} ${m.pointer || ''}: ${m.message}`),
    };
}

(async () => {
    const out = {};
    for (const file of process.argv.slice(2)) out[file] = await validate(file);
    console.log(JSON.stringify(out));
})().catch((e) => {
    console.error(e.toString());
    process.exit(1);
});
